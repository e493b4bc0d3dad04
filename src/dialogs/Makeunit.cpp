#include "dialogs/Makeunit.h"
