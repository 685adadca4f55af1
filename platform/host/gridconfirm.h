#pragma once
// The one question before a record is deleted, from a grid's Ctrl+Delete or from the base
// screen's Excluir: asked through the prompter like every other question of the host, so it is
// scripted in tests.

// True when the user answers Yes.
bool confirmRecordDeletion();
