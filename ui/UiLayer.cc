// The user interface layer; its windows live in the other units of this folder.
