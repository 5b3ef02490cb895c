#include "../../orm/lowercase.h"
