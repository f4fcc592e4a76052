#include "service_process.h"
