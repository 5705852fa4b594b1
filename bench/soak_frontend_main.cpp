// The front end's own main(), under another name, so the soak runs the
// program as it ships: splash, takeover, signal handling and event loop.
#define main LudoraMain
#include "frontend/main.cpp"
