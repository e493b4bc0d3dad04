# Tests of the dialogs, run offscreen (window_main.cpp sets the platform).
find_package(Qt6 REQUIRED COMPONENTS Test)
