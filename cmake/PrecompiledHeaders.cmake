# The Qt and standard headers most sources include, parsed once per group of
# targets rather than once per source. A group shares one precompiled header
# (REUSE_FROM), which the compiler takes only for code of the same model
# (libraries are position-independent, -fPIC as Qt asks; executables are
# -fPIE) and the same macros. The programs go without, a few sources each.
# A header with widgets needs their include folders, so targets without them
# have their own. Four groups, each compiled by one target (the executables'
# two only with the tests):
#   libraries without widgets    ludora_pch_corelib (empty)
#   libraries with widgets       ludora_widgets
#   executables without widgets  ludora_pch_core (an empty program)
#   executables with widgets     ludora_pch_widgets (an empty program)
option(LUDORA_PRECOMPILED_HEADERS "Precompile the Qt and standard headers" ON)

set(LUDORA_PCH_CORE
    <algorithm> <functional> <memory> <optional> <string> <vector>
    <QByteArray> <QDir> <QFile> <QList> <QObject> <QString> <QStringList>)
set(LUDORA_PCH_WIDGETS ${LUDORA_PCH_CORE}
    <QApplication> <QPainter> <QPointer> <QTimer> <QWidget>)

# Linking any of these brings the widgets' include folders.
set(LUDORA_WIDGET_LINKS Qt6::Widgets ludora_widgets ludora_dbcontrols ludora_frontend ludora_configmanager
    ludora_formfixture ludora_frontendfixture ludora_configfixture)

function(ludora_uses_widgets target result)
    get_target_property(links ${target} LINK_LIBRARIES)
    set(${result} FALSE PARENT_SCOPE)
    foreach(link IN LISTS links)
        if(link IN_LIST LUDORA_WIDGET_LINKS)
            set(${result} TRUE PARENT_SCOPE)
        endif()
    endforeach()
endfunction()

function(ludora_targets_below dir result)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        ludora_targets_below(${subdir} more)
        list(APPEND targets ${more})
    endforeach()
    set(${result} ${targets} PARENT_SCOPE)
endfunction()

function(ludora_precompile_headers)
    if(NOT LUDORA_PRECOMPILED_HEADERS)
        return()
    endif()
    set(owners ludora_widgets ludora_pch_corelib ludora_pch_core ludora_pch_widgets)
    add_library(ludora_pch_corelib STATIC ${PROJECT_SOURCE_DIR}/cmake/EmptyMain.cpp)
    target_link_libraries(ludora_pch_corelib PRIVATE Qt6::Core)
    # Owners hold no meta-objects: moc would only make them an empty file to compile.
    set_target_properties(ludora_pch_corelib PROPERTIES AUTOMOC OFF)
    target_precompile_headers(ludora_pch_corelib PRIVATE ${LUDORA_PCH_CORE})
    target_precompile_headers(ludora_widgets PRIVATE ${LUDORA_PCH_WIDGETS})
    if(LUDORA_TESTS)
        add_executable(ludora_pch_core ${PROJECT_SOURCE_DIR}/cmake/EmptyMain.cpp)
        target_link_libraries(ludora_pch_core PRIVATE Qt6::Core GTest::gtest)
        add_executable(ludora_pch_widgets ${PROJECT_SOURCE_DIR}/cmake/EmptyMain.cpp)
        target_link_libraries(ludora_pch_widgets PRIVATE Qt6::Widgets GTest::gtest)
        set_target_properties(ludora_pch_core ludora_pch_widgets PROPERTIES AUTOMOC OFF)
        # Compiled as the test sources that share them.
        target_compile_options(ludora_pch_core PRIVATE ${LUDORA_TEST_CODE_OPTIONS})
        target_compile_options(ludora_pch_widgets PRIVATE ${LUDORA_TEST_CODE_OPTIONS})
        # gtest only where the tests are: the programs need not parse it.
        target_precompile_headers(ludora_pch_core PRIVATE ${LUDORA_PCH_CORE} <gtest/gtest.h>)
        target_precompile_headers(ludora_pch_widgets PRIVATE ${LUDORA_PCH_WIDGETS} <gtest/gtest.h>)
    endif()

    ludora_targets_below(${PROJECT_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(target IN_LIST owners OR NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
            continue()
        endif()
        # The executables' headers hold gtest, whose macros the benchmarks
        # lack: the compiler would refuse them and parse everything anyway.
        if(type STREQUAL "EXECUTABLE" AND NOT target MATCHES "^test_")
            continue()
        endif()
        # A C source would look for a C header the owner never makes.
        get_target_property(sources ${target} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.c$")
        if(sources)
            continue()
        endif()
        ludora_uses_widgets(${target} widgets)
        if(type STREQUAL "STATIC_LIBRARY")
            if(widgets)
                set(owner ludora_widgets)
            else()
                set(owner ludora_pch_corelib)
            endif()
        elseif(widgets)
            set(owner ludora_pch_widgets)
        else()
            set(owner ludora_pch_core)
        endif()
        target_precompile_headers(${target} REUSE_FROM ${owner})
    endforeach()
endfunction()
