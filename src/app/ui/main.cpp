#include <QApplication>

#include "app/ui/app_start.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    return tessary::RunTessary(app);
}
