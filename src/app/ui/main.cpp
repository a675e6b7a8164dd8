#include <QApplication>

#include "app/ui/app_start.h"
#include "platform/media/converter.h"

int main(int argc, char* argv[]) {
    tessary::PrepareConversionMemory();
    QApplication app(argc, argv);
    return tessary::RunTessary(app);
}
