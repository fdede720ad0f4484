#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

namespace CommandLine {

namespace {

// Qt's options a user of this client may want, named in the usage; the
// parser takes their values so that a value is never read as an option.
struct QtOption {
    const char* name;
    const char* value;
    const char* text;
};

const QtOption kQtOptions[] = {
    { "platform", "name", "Qt's window-system platform: xcb (the default, also on Wayland), offscreen, ..." },
    { "platformpluginpath", "path", "Where Qt looks for its platform plugins." },
    { "platformtheme", "name", "Qt's platform theme." },
    { "display", "display", "The X display to show the client on (as DISPLAY)." },
    { "style", "style", "Qt's widget style." },
    { "qwindowgeometry", "geometry", "The main window's geometry, as WIDTHxHEIGHT+X+Y." },
};

QString Version()
{
    // "v1.5.0.2" as the client shows it elsewhere.
    QString version = QStringLiteral(PLOVIX_VERSION);
    if (version.startsWith(QLatin1Char('v')))
        version.remove(0, 1);
    return version;
}

struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();

    Parser()
    {
        // "-platform", as Qt spells its options, is one option, not eight.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.setApplicationDescription(QStringLiteral(
            "Plovix (普罗维课堂), the desktop client of the Dravona online classroom: log in to your school, "
            "choose a class session and take part in its live lesson."));
        for (const QtOption& option : kQtOptions) {
            parser.addOption(QCommandLineOption(
                QString::fromLatin1(option.name), QString::fromUtf8(option.text), QString::fromLatin1(option.value)));
        }
    }
};

} // namespace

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
    request.help = parsing.parser.isSet(parsing.help) || parsing.parser.isSet(QStringLiteral("help-all"));
    request.version = parsing.parser.isSet(parsing.version);
    for (const char* name : { "platform", "platformpluginpath", "display" })
        request.choosesScreen = request.choosesScreen || parsing.parser.isSet(QString::fromLatin1(name));
    return request;
}

int Answer(const Request& request, int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(Version());
    Parser parsing;
    parsing.parser.parse(QCoreApplication::arguments());
    const QString text = request.help
        ? parsing.parser.helpText()
        : QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace CommandLine
