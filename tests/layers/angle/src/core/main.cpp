#include <orm/db.h>
