// The service's error form is Tidora's shared one (core/include/tidora/status.h): Status, Result,
// ErrorKind and the helpers, in namespace tidora, so the service's code names them unqualified.
#pragma once

#include "tidora/status.h"
