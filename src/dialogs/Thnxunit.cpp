#include "dialogs/Thnxunit.h"
