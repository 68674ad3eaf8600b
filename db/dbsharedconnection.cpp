#include "db/dbsharedconnection.h"
