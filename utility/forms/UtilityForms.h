// The utility's four forms, created in the order its entry creates them: the main window first,
// so that it becomes the application's main form, then the two editors and the monitor.
#pragma once

#include "platform/vcl/forms.h"
#include "utility/forms/Form_ComMonitor.h"
#include "utility/forms/Form_DataCode.h"
#include "utility/forms/Form_MakerCode.h"
#include "utility/forms/VantrelixMainForm.h"

inline void CreateUtilityForms() {
    Application->CreateForm(Vantrelix);
    Application->CreateForm(MakerCodeForm);
    Application->CreateForm(DataCodeForm);
    Application->CreateForm(ComMonitor);
}
