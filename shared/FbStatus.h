#pragma once

#include "DbError.h"
#include "FbClient.h"

#include <firebird/Interface.h>
#include <memory>
#include <utility>

namespace ludora {

// Status object for one or more client calls; errors surface as FbException,
// which FbCall turns into DbError.
class FbStatus {
public:
    FbStatus() : m_wrapper(FbClient::Instance().Master()->getStatus()) {}
    ~FbStatus() { m_wrapper.dispose(); }
    FbStatus(const FbStatus&) = delete;
    FbStatus& operator=(const FbStatus&) = delete;

    Firebird::ThrowStatusWrapper* Get() { return &m_wrapper; }

private:
    Firebird::ThrowStatusWrapper m_wrapper;
};

template <typename F> decltype(auto) FbCall(F&& call) {
    try {
        return std::forward<F>(call)();
    } catch (const Firebird::FbException& e) {
        throw DbError(FbClient::Instance().FormatStatus(e.getStatus()).toStdString());
    }
}

// Owner of a reference-counted client interface. Calls that end an object on
// success (commit, detach, close, free) release it themselves: take the
// pointer out with release() after such a call.
struct FbReleaser {
    void operator()(Firebird::IReferenceCounted* object) const noexcept { object->release(); }
};
template <typename T> using FbRef = std::unique_ptr<T, FbReleaser>;

struct FbDisposer {
    void operator()(Firebird::IDisposable* object) const noexcept { object->dispose(); }
};
template <typename T> using FbOwned = std::unique_ptr<T, FbDisposer>;

} // namespace ludora
