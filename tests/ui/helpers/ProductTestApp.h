#pragma once
// The product's application object for the window tests: the product's
// class registry and the MongoDB destination factories, made once per test
// program on first use (never freed: the registry outlives every test).
#include "mongo/UMongoConvertApp.h"

TMongoConvertApp& ProductTestApp();
