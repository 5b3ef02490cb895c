#pragma once
#include "orm/db.h"
