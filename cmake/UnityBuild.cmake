# The libraries' sources compiled several to a unit. Every unit pays for
# starting the compiler and loading the precompiled headers, which is most of
# a small source's time; a library of thirty sources pays it four times
# instead of thirty. A source that must stand alone says so with the
# SKIP_UNITY_BUILD_INCLUSION property.
option(LUDORA_UNITY_BUILD "Compile the libraries' sources several to a unit" ON)
set(LUDORA_UNITY_BATCH 8 CACHE STRING "Sources per unit of a library")

function(ludora_unity_build)
    if(NOT LUDORA_UNITY_BUILD)
        return()
    endif()
    ludora_targets_below(${PROJECT_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "STATIC_LIBRARY")
            set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${LUDORA_UNITY_BATCH})
        endif()
    endforeach()
endfunction()
