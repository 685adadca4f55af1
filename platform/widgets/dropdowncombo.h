#pragma once
// A drop-down list: a combo box without free text. onChange runs (through EventGuard) when
// the user picks an item, also the one already shown; setItemIndex changes the item from code
// and runs nothing. itemIndex() is -1 while no item is chosen.

#include <QComboBox>
#include <functional>

class DropDownCombo : public QComboBox {
    Q_OBJECT
public:
    explicit DropDownCombo(QWidget *parent = nullptr);

    int itemIndex() const { return currentIndex(); }
    void setItemIndex(int index); // -1 chooses nothing

    std::function<void()> onChange;
};
