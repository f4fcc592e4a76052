// Compiled once as part of the layer below the service and once as part of a
// layer above it: only the second may see the service's headers.
#include "service/messagecodes.h"

unsigned LayerCheckMessage() {
    return service::WM_TIMESERVICE;
}
