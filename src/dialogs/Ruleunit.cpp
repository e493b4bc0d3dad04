#include "dialogs/Ruleunit.h"
