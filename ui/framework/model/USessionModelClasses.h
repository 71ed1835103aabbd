#pragma once
// Registers with the session object factory the creators of the set and
// item-map models (one-item and many-item source and destination sets, and
// the one-to-one, many-to-one and many-to-many item maps). Start-up calls it
// once, after the engine's own registrations.
void RegisterSessionModelClasses();
