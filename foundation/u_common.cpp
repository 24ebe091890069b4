#include "foundation/u_common.h"
