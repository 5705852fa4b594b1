#include "platform/XConnection.h"

#include "platform/XExtensions.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/socket.h>

namespace ludora::platform {

namespace {

struct Shared {
    Display* display = nullptr;
    std::string name;
    std::map<std::string, Atom> atoms;
    bool xres = false;
};

Shared& Current() {
    static Shared shared;
    return shared;
}

// A server that ended closes the socket: reading it shows the end. Anything
// else (data waiting, nothing to read) is a live server. Xlib would end the
// program on the first request to a dead one.
bool ServerGone(Display* display) {
    char byte = 0;
    const ssize_t got = recv(ConnectionNumber(display), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

} // namespace

Display* XConnection::Get() {
    Shared& shared = Current();
    const char* wanted = std::getenv("DISPLAY");
    const std::string name = wanted ? wanted : "";
    if (shared.display && (shared.name != name || ServerGone(shared.display))) {
        // Not closed: closing syncs with the server, and Xlib ends the
        // program when that server has gone. Left to the kernel at exit.
        shared = Shared{};
    }
    if (!shared.display) {
        shared.display = XOpenDisplay(nullptr);
        if (!shared.display)
            return nullptr;
        shared.name = name;
        int eventBase = 0;
        int errorBase = 0;
        shared.xres = XRes() && XRes()->XResQueryExtension(shared.display, &eventBase, &errorBase);
    }
    return shared.display;
}

Atom XConnection::Intern(const char* name) {
    Display* display = Get();
    if (!display)
        return None;
    auto& atoms = Current().atoms;
    const auto found = atoms.find(name);
    if (found != atoms.end())
        return found->second;
    const Atom atom = XInternAtom(display, name, False);
    atoms.emplace(name, atom);
    return atom;
}

bool XConnection::HasXRes() {
    return Get() && Current().xres;
}

} // namespace ludora::platform
