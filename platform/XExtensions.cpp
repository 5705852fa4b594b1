// Qt before Xlib, whose macros (Status, Bool) break Qt's headers.
#include "platform/DynamicLibrary.h"

#include "platform/XExtensions.h"

namespace ludora::platform {

namespace {

template <typename Api> using Resolve = void (*)(const DynamicLibrary&, Api&);

template <typename Api> const Api* Load(const char* soname, const QList<QByteArray>& names, Resolve<Api> resolve) {
    // Never destroyed: unloaded at exit, a library would leave the data it
    // keeps for a display still open (the keystrokes' one is never closed)
    // unreachable, and that display's close hooks pointing nowhere.
    static DynamicLibrary& library = *new DynamicLibrary;
    if (!library.Open({QString::fromLatin1(soname)}, names))
        return nullptr;
    static Api loaded;
    resolve(library, loaded);
    return &loaded;
}

#define LUDORA_X_NAME(name) #name,
#define LUDORA_X_RESOLVE(name) api.name = reinterpret_cast<decltype(&::name)>(library.Symbol(#name));

} // namespace

const XRandrApi* XRandr() {
    static const XRandrApi* const api = Load<XRandrApi>(
        "libXrandr.so.2", {LUDORA_XRANDR_FUNCTIONS(LUDORA_X_NAME)},
        [](const DynamicLibrary& library, XRandrApi& api) { LUDORA_XRANDR_FUNCTIONS(LUDORA_X_RESOLVE) });
    return api;
}

const XTestApi* XTest() {
    static const XTestApi* const api =
        Load<XTestApi>("libXtst.so.6", {LUDORA_XTEST_FUNCTIONS(LUDORA_X_NAME)},
                       [](const DynamicLibrary& library, XTestApi& api) { LUDORA_XTEST_FUNCTIONS(LUDORA_X_RESOLVE) });
    return api;
}

const XResApi* XRes() {
    static const XResApi* const api =
        Load<XResApi>("libXRes.so.1", {LUDORA_XRES_FUNCTIONS(LUDORA_X_NAME)},
                      [](const DynamicLibrary& library, XResApi& api) { LUDORA_XRES_FUNCTIONS(LUDORA_X_RESOLVE) });
    return api;
}

#undef LUDORA_X_NAME
#undef LUDORA_X_RESOLVE

} // namespace ludora::platform
