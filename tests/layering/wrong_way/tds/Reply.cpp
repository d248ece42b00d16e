#include "server/Engine.h"
#include "db/Connection.h"
