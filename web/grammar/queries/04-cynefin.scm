; Cynefin
(cynefin_domain_name) @keyword
(cynefin_transition_operator) @operator

