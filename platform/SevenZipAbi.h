#pragma once

// The binary interface of the 7-Zip library (7z.so) as far as the archive
// component uses it: COM-style interfaces with the method order, ids and
// types the library is built with. Only the component's own sources include
// this; nothing of it leaks into callers.

#include <cstdint>
#include <cstring>

namespace ludora::platform::sevenzip {

using HRESULT = std::int32_t;
using PROPID = std::uint32_t;
using VARTYPE = std::uint16_t;
using BSTR = wchar_t*;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);

struct GUID {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    unsigned char data4[8];
};

inline bool operator==(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

inline constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Every interface of the library shares one id pattern, group and number
// set in the fourth and fifth parts.
constexpr GUID LibraryIid(unsigned char group, unsigned char number) {
    return {0x23170F69, 0x40C1, 0x278A, {0x00, 0x00, 0x00, group, 0x00, number, 0x00, 0x00}};
}

inline constexpr GUID IID_IProgress = LibraryIid(0x00, 0x05);
inline constexpr GUID IID_ISequentialInStream = LibraryIid(0x03, 0x01);
inline constexpr GUID IID_ISequentialOutStream = LibraryIid(0x03, 0x02);
inline constexpr GUID IID_IInStream = LibraryIid(0x03, 0x03);
inline constexpr GUID IID_IArchiveOpenCallback = LibraryIid(0x06, 0x10);
inline constexpr GUID IID_IArchiveExtractCallback = LibraryIid(0x06, 0x20);
inline constexpr GUID IID_IInArchive = LibraryIid(0x06, 0x60);

// Handler class of the 7z format.
inline constexpr GUID CLSID_Format7z = {0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, 0x07, 0x00, 0x00}};

// Variant type tags.
inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_UI4 = 19;
inline constexpr VARTYPE VT_UI8 = 21;

struct PROPVARIANT {
    VARTYPE vt;
    std::uint16_t reserved1;
    std::uint16_t reserved2;
    std::uint16_t reserved3;
    union {
        std::int16_t boolVal; // VARIANT_BOOL: -1 true, 0 false
        std::uint32_t ulVal;
        std::uint64_t uhVal;
        BSTR bstrVal;
        void* pointer; // sizes the union as the library does
    };
};
static_assert(sizeof(PROPVARIANT) == 16);

// Item properties asked for.
inline constexpr PROPID kpidPath = 3;
inline constexpr PROPID kpidIsDir = 6;
inline constexpr PROPID kpidSize = 7;

// Module properties and the one interface layout we are written for: no
// virtual destructor in IUnknown, so the vtables start with the three
// IUnknown methods and nothing else.
inline constexpr PROPID kModulePropInterfaceType = 0;
inline constexpr std::uint32_t kInterfaceTypeNoVirtualDestructor = 0;

// Extraction: what the handler asks for each item and how it ended.
inline constexpr std::int32_t kAskExtract = 0;
inline constexpr std::int32_t kAskTest = 1;
inline constexpr std::int32_t kOperationOk = 0;

struct IUnknown {
    virtual HRESULT QueryInterface(const GUID& iid, void** object) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;
};

struct ISequentialInStream : IUnknown {
    virtual HRESULT Read(void* data, std::uint32_t size, std::uint32_t* processed) = 0;
};

struct IInStream : ISequentialInStream {
    // origin: 0 from the start, 1 from the current position, 2 from the end.
    virtual HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition) = 0;
};

struct ISequentialOutStream : IUnknown {
    virtual HRESULT Write(const void* data, std::uint32_t size, std::uint32_t* processed) = 0;
};

struct IProgress : IUnknown {
    virtual HRESULT SetTotal(std::uint64_t total) = 0;
    virtual HRESULT SetCompleted(const std::uint64_t* completed) = 0;
};

struct IArchiveOpenCallback : IUnknown {
    virtual HRESULT SetTotal(const std::uint64_t* files, const std::uint64_t* bytes) = 0;
    virtual HRESULT SetCompleted(const std::uint64_t* files, const std::uint64_t* bytes) = 0;
};

struct IArchiveExtractCallback : IProgress {
    virtual HRESULT GetStream(std::uint32_t index, ISequentialOutStream** stream, std::int32_t askMode) = 0;
    virtual HRESULT PrepareOperation(std::int32_t askMode) = 0;
    virtual HRESULT SetOperationResult(std::int32_t result) = 0;
};

struct IInArchive : IUnknown {
    virtual HRESULT Open(IInStream* stream, const std::uint64_t* maxCheckStartPosition,
                         IArchiveOpenCallback* callback) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT GetNumberOfItems(std::uint32_t* count) = 0;
    virtual HRESULT GetProperty(std::uint32_t index, PROPID property, PROPVARIANT* value) = 0;
    virtual HRESULT Extract(const std::uint32_t* indices, std::uint32_t count, std::int32_t testMode,
                            IArchiveExtractCallback* callback) = 0;
    virtual HRESULT GetArchiveProperty(PROPID property, PROPVARIANT* value) = 0;
    virtual HRESULT GetNumberOfProperties(std::uint32_t* count) = 0;
    virtual HRESULT GetPropertyInfo(std::uint32_t index, BSTR* name, PROPID* property, VARTYPE* type) = 0;
    virtual HRESULT GetNumberOfArchiveProperties(std::uint32_t* count) = 0;
    virtual HRESULT GetArchivePropertyInfo(std::uint32_t index, BSTR* name, PROPID* property, VARTYPE* type) = 0;
};

// Exports of the library.
using CreateObjectFunc = HRESULT (*)(const GUID* classId, const GUID* iid, void** object);
using GetModulePropFunc = HRESULT (*)(PROPID property, PROPVARIANT* value);
using SysFreeStringFunc = void (*)(BSTR text);

} // namespace ludora::platform::sevenzip
