(setq i 0)
(while (< i 10) (setq i (1+ i)))
(princ i)
