/*
 * Reads the command line before any application object exists and answers --help and --version.
 * Parse builds a Parser that knows the help and version options and Qt's options, so their values
 * are consumed. It runs the parser over argv, turned into strings from the local encoding, and
 * fills a Request. It ignores parse's result, so an unknown option is not an error. Answer then
 * creates a QCoreApplication and a second Parser, which lists only the everyday Qt options unless
 * --help-all was given, and prints the help text or a "name version" line. Answer works from the
 * Request that Parse returned, so Parse runs first.
 */
#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

namespace CommandLine {

namespace {

// Qt's options (those of its widget application on the X platform): the
// everyday ones are named in --help, all of them in --help-all. The parser
// takes their values so that a value is never read as an option.
struct QtOption {
    // Option name without dashes; with single-dash word mode both "-display" and "--display" match
    // it.
    const char* name;
    const char* value; // null for a switch
    // Help description, converted as UTF-8 when the option is added.
    const char* text;
    // When false the option is added only by Parser(true), so it appears under --help-all and not
    // under plain --help.
    bool everyday;
};

// Options enter the help text in this order, since Parser adds them one by one. A null value
// becomes an empty value name, and QCommandLineOption treats an option with an empty value name as
// a switch.
const QtOption kQtOptions[] = {
    { "platform", "name", "Qt's window-system platform: xcb (the default, also on Wayland), offscreen, ...", true },
    { "platformpluginpath", "path", "Where Qt looks for its platform plugins.", true },
    { "platformtheme", "name", "Qt's platform theme.", true },
    { "display", "display", "The X display to show the client on (as DISPLAY).", true },
    { "style", "style", "Qt's widget style.", true },
    { "qwindowgeometry", "geometry", "The main window's geometry, as WIDTHxHEIGHT+X+Y.", true },
    { "plugin", "plugin", "A further Qt plugin to load; may be given more than once.", false },
    { "qwindowicon", "icon", "The windows' default icon.", false },
    { "qwindowtitle", "title", "The first window's title.", false },
    { "reverse", nullptr, "Lays the windows out from right to left (a debugging aid).", false },
    { "session", "session", "Restores the application from an earlier session.", false },
    { "name", "name", "The X instance name (ICCCM 4.1.2.5).", false },
    { "nograb", nullptr, "Never grabs the mouse (for debuggers).", false },
    { "dograb", nullptr, "Grabs the mouse even under a debugger.", false },
    { "visual", "id", "The id of the X visual to use.", false },
    { "geometry", "geometry", "As --qwindowgeometry.", false },
    { "icon", "icon", "As --qwindowicon.", false },
    { "title", "title", "As --qwindowtitle.", false },
    { "stylesheet", "stylesheet", "A style sheet for the whole application.", false },
    { "widgetcount", nullptr, "Prints at the end how many widgets were left and the most that existed at once.",
        false },
    { "qmljsdebugger", "value", "Starts the QML debugger (port:PORT[,block]).", false },
};

QString Version()
{
    // "v1.5.0.2" as the client shows it elsewhere.
    QString version = QStringLiteral(PLOVIX_VERSION);
    // Only one leading 'v' is removed; text without it is returned unchanged.
    if (version.startsWith(QLatin1Char('v')))
        version.remove(0, 1);
    return version;
}

// The help and version options are members so that Parse can later ask isSet with the option
// objects themselves. Members initialize in declaration order, so parser exists before
// addHelpOption runs on it.
struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();

    // The default (true) lets Parse accept every Qt option; Answer passes request.helpAll, so
    // plain --help lists only the everyday ones.
    explicit Parser(bool allQtOptions = true)
    {
        // "-platform", as Qt spells its options, is one option, not eight.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.setApplicationDescription(QStringLiteral(
            "Plovix (普罗维课堂), the desktop client of the Dravona online classroom: log in to your school, "
            "choose a class session and take part in its live lesson."));
        for (const QtOption& option : kQtOptions) {
            // For example "session" is skipped for plain --help but "platform" is kept.
            if (!allQtOptions && !option.everyday)
                continue;
            parser.addOption(QCommandLineOption(
                QString::fromLatin1(option.name), QString::fromUtf8(option.text), QString::fromLatin1(option.value)));
        }
    }
};

} // namespace

// Every argv entry is taken, including the program name, because QCommandLineParser::parse reads
// the first element as the program.
Request Parse(int argc, char* argv[])
{
    Parser parsing;
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Anything else is Qt's or nobody's: the application object takes what
    // it knows and the client ignores the rest, as before.
    parsing.parser.parse(arguments);
    Request request;
    // --help-all also sets help, so Answer prints a help text for it; helpAll only widens the
    // option list.
    request.helpAll = parsing.parser.isSet(QStringLiteral("help-all"));
    request.help = parsing.parser.isSet(parsing.help) || request.helpAll;
    request.version = parsing.parser.isSet(parsing.version);
    // Any one of the three sets choosesScreen; for example "-display :1" alone is enough.
    for (const char* name : { "platform", "platformpluginpath", "display" })
        request.choosesScreen = request.choosesScreen || parsing.parser.isSet(QString::fromLatin1(name));
    // value() returns an empty string when the option was not given, which is what Request
    // documents.
    request.platform = parsing.parser.value(QStringLiteral("platform"));
    request.display = parsing.parser.value(QStringLiteral("display"));
    return request;
}

// A core application is enough for applicationName() and for the help text, so this works without
// a display.
int Answer(const Request& request, int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(Version());
    Parser parsing(request.helpAll);
    parsing.parser.parse(QCoreApplication::arguments());
    // Any request without help prints the version line, so the caller decides when Answer is
    // called at all.
    const QString text = request.help
        ? parsing.parser.helpText()
        : QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
    // Converted to the local encoding for the terminal; flushed so the text is out before the
    // caller exits with the returned 0.
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace CommandLine
