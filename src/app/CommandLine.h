#pragma once

#include <QString>

// The client's command line, read before any application object exists:
// the client has no options of its own but --help and --version, which are
// answered on standard output without a display; Qt's own options
// (-platform, -display, -style, ...) are left to the application object.
namespace CommandLine {

struct Request {
    bool help = false; // -h, --help, --help-all
    bool helpAll = false; // --help-all: the usage names all of Qt's options
    bool version = false; // -v, --version
    // -platform, -platformpluginpath or -display: Qt measures the screens.
    bool choosesScreen = false;
    QString platform; // of -platform, empty when not given
    QString display; // of -display, empty when not given
};

Request Parse(int argc, char* argv[]);

// Prints the usage or the version that request asks for on standard output
// (through a core application object: no display is needed); the exit code.
int Answer(const Request& request, int argc, char* argv[]);

} // namespace CommandLine
