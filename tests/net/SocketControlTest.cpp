#include "NetTestSupport.h"
