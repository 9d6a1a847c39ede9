// The Qt widgets behind the standard controls, for the tests of the Qt build.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "platform/controls.h"
#include "platform/qt/control.h"

QPushButton* QtWidgetOf(const TButton* Button);
QCheckBox* QtWidgetOf(const TCheckBox* CheckBox);
QLabel* QtWidgetOf(const TLabel* Label);
