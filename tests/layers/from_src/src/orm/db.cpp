#include "src/core/api/api.h"
