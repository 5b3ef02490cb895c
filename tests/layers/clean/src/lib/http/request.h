#pragma once
#include <vector>
#include <boost/json/value.hpp>
#include "lib/http/headers.h"
#include "headers.h"
#include "../sql/sql.h"
