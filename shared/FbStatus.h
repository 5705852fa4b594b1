#pragma once

#include "shared/DbError.h"
#include "shared/FbClient.h"

#include <cerrno>
#include <firebird/Interface.h>
#include <memory>
#include <utility>

namespace ludora {

// Status object for one or more client calls; errors surface as FbException,
// which FbCall turns into DbError.
class FbStatus {
public:
    // Made right before calls into the client: clears errno for them (see FbCall).
    FbStatus() : m_wrapper(FbClient::Instance().Master()->getStatus()) { errno = 0; }
    ~FbStatus() { m_wrapper.dispose(); }
    FbStatus(const FbStatus&) = delete;
    FbStatus& operator=(const FbStatus&) = delete;

    Firebird::ThrowStatusWrapper* Get() { return &m_wrapper; }

private:
    Firebird::ThrowStatusWrapper m_wrapper;
};

// The embedded engine reads errno after some calls that succeeded and takes
// a stale EINTR (left by any wait of ours that a signal cut short) for its
// own call being interrupted: it then retries forever, which hung a detach
// after a termination signal. Every call into the client starts clean.
template <typename F> decltype(auto) FbCall(F&& call) {
    errno = 0;
    try {
        return std::forward<F>(call)();
    } catch (const Firebird::FbException& e) {
        const FbClient& client = FbClient::Instance();
        throw DbError(client.FormatStatus(e.getStatus()).toStdString(), FbClient::GdsCodes(e.getStatus()),
                      client.SqlCode(e.getStatus()));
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
