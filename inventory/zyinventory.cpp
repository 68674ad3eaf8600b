#include "inventory/zyinventory.h"
