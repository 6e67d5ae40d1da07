(foreach x (list 1 2.5 "s" nil) (print (type x)))
(apply (quote +) (list 1 2))
(cond ((= 1 2) 3) (t (atof "1e308")))
