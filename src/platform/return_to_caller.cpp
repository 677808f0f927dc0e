#include "platform/return_to_caller.h"

namespace zelvio {

bool ReturnToCaller::moveToPreviousApp() {
    return false;
}

}  // namespace zelvio
