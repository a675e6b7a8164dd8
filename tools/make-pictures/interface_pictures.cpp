#include "paint.h"
namespace art {
void writeInterfacePictures(Writer &out) { out.save(appIcon(256), "tessary.png"); }
}
