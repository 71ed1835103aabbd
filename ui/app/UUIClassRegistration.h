#pragma once
// Registers every user-interface class with the session object factory: the
// creators of the pages, UI packages and controllers by class name, and the
// base class each UI class kind must have. Start-up calls it once, after the
// model classes; each part of the user interface adds what it builds here.
void RegisterBrindlecastUIClasses();
