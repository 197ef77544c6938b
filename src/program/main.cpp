// Kest: program entry.
#include "app/command_line.h"
#include "app/startup.h"
#include "core/files.h"
#include "program/subsystems.h"
#include "tools/files_transfer.h"

#include <QApplication>

#include <clocale>
#include <cstring>

int main(int argc, char *argv[])
{
    // The settings copier shows no window: it runs before the toolkit is
    // started, so that it works where no display can be reached too.
    if (argc > 1 && argv[1] && std::strncmp(argv[1], "update", 6) == 0) {
        for (int i = 1; i < argc; ++i)
            cmdline_args.emplace_back(argv[i] ? argv[i] : "");
        if (!files_transfer_check(file_program_path()))
            return 0;
        cmdline_args.clear();
    }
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
