#include "dialogs/Scorunit.h"
