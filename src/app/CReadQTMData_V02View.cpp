/*
 * Constructs a bare QWidget, with the parent passed on.
 */
#include "CReadQTMData_V02View.h"

namespace virko {

CReadQTMData_V02View::CReadQTMData_V02View(QWidget* parent) : QWidget(parent) {}

}  // namespace virko
