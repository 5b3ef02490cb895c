#pragma once
#include "orm/db.h"
#include "../../lib/http/request.h"
