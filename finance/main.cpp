// The desktop program: loads the engine and the PDF output, then runs the main window until it closes.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "finance/finance.h"

namespace {

bool set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

}  // namespace

int main(int argc, char** argv) {
    // Answered before anything else, so that they work without a desktop (a package's checks, a script).
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--version") {
            std::printf("%s %s\n", finance::APP_NAME, finance::APP_VERSION);
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            std::printf("Usage: tavelo-finance\nStarts %s, the bookkeeping program; see tavelo-finance(1).\n",
                        finance::APP_NAME);
            return 0;
        }
    }
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Without a display Qt would abort with a message about platform plugins; say it plainly instead.
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("QT_QPA_PLATFORM")) {
        std::fprintf(stderr,
                     "%s needs a graphical desktop, and none was found (DISPLAY and WAYLAND_DISPLAY are not "
                     "set).\nStart it from a desktop session.\n",
                     finance::APP_NAME);
        return 2;
    }
#endif
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(finance::APP_NAME));
    QApplication::setApplicationVersion(QString::fromUtf8(finance::APP_VERSION));
    QApplication::setDesktopFileName(QString::fromUtf8(finance::DESKTOP_ID));
    QApplication::setWindowIcon(finance::app_icon());
    QApplication::setFont(finance::ui_font(10));
    finance::load_pdf_output();

    try {
        finance::App app;
        app.show();  // maximised when the screen is small, on Windows, or when it was at the last close
        return QApplication::exec();
    } catch (const finance::BooksInUse& e) {
        // Said on the terminal as well, for a start from a script.
        std::fprintf(stderr, "%s\n", e.what());
        finance::MessageDialog(nullptr, finance::MessageDialog::Kind::Warning, QString::fromUtf8(e.what())).exec();
        return 1;
    } catch (const std::exception& e) {
        // Most likely the book file could not be prepared (a folder that cannot be written, a damaged file).
        finance::MessageDialog(nullptr, finance::MessageDialog::Kind::Error, QString::fromUtf8(e.what())).exec();
        return 1;
    }
}
