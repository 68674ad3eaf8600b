// The stock engine: the inventory header, movement and order-point tables of the data
// application object, the movements that change stock levels and the codes that name stock.
#pragma once

class tInvenObj;
