// The main window's side of the options dialog: opening it on the right page
// and refilling the account box after a confirmation.
#include "MainForm.h"

#include "OptionForm.h"

#include <QComboBox>

void TMainForm::ActOptionExecute()
{
    ShowOptionForm(-1);
}

bool TMainForm::ShowOptionForm(int page)
{
    if (!Option)
        return false;
    TOptionForm form(this);
    form.ShowPage(page < 0 ? Option->LastOptionPage : page);
    if (OnOptionFormShow)
        OnOptionFormShow(&form);
    form.exec();
    return form.Confirmed;
}

void TMainForm::ReloadAccountBox()
{
    LoadAccounts();
    if (Option && !Option->LoginAccount.isEmpty())
        SelectAccount(Option->LoginAccount);
}
