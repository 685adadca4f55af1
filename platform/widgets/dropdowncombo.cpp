#include "widgets/dropdowncombo.h"

#include "widgets/eventguard.h"

DropDownCombo::DropDownCombo(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    // activated comes only from the user (mouse, keys, wheel), never from setCurrentIndex.
    connect(this, &QComboBox::activated, this, [this] {
        if (onChange)
            EventGuard::run(onChange);
    });
}

void DropDownCombo::setItemIndex(int index)
{
    setCurrentIndex(index >= -1 && index < count() ? index : -1);
}
