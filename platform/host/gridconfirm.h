#pragma once
// Points the delete confirmation (Ctrl+Delete) of every grid under root at the prompter, so
// it is asked like every other question of the host and scripted in tests. Grids that
// already carry the host's confirmation are left alone; running it again only picks up
// grids added since.

class QWidget;

void askDeletesThroughPrompter(QWidget *root);
