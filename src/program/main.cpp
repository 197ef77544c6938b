// Kest: program entry.
#include "app/startup.h"
#include "program/subsystems.h"

#include <QApplication>

#include <clocale>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The toolkit has set the C library's locale from the environment. Numbers
    // keep the C form for whatever formats or reads them with the C library:
    // the shared objects scripts call, the libraries below. The program's own
    // number texts do not depend on it (core/number_text.h).
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("Kest");
    QApplication::setApplicationVersion(KEST_VERSION);
    app_install_subsystems();
    const int code = app_run(argc, argv, kShowNormal);
    app_uninstall_subsystems();
    return code;
}
